#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class DataSet;
class EditingWindow;
class Field;
class QComboBox;
class QEvent;
class QLabel;
class QPlainTextEdit;
class QWidget;
class TdvBoundBevel;
class TdvInplaceEdit;
class TdvMaskEdit;

// The supplier and terms controls of the main window. Each editable one names
// its proposal column in the dynamic property "hint".
struct SupplierControls
{
    TdvInplaceEdit *edtFornecedor = nullptr;
    QComboBox *cboCNP = nullptr;
    QComboBox *cboTP = nullptr;
    TdvMaskEdit *metCNP = nullptr;
    QLabel *lblCNPNumero = nullptr;
    TdvInplaceEdit *dbeLocalidade = nullptr;
    TdvInplaceEdit *edtBairro = nullptr;
    TdvInplaceEdit *edtMunicipio = nullptr;
    QComboBox *cboUF = nullptr;
    TdvMaskEdit *metCEP = nullptr;
    TdvMaskEdit *metTelefone = nullptr;
    TdvInplaceEdit *edtEMail = nullptr;
    TdvInplaceEdit *dbeValidade = nullptr;
    TdvInplaceEdit *dbeEntrega = nullptr;
    TdvInplaceEdit *dbePagamento = nullptr;
    QPlainTextEdit *dbtObservacoes = nullptr;
    TdvInplaceEdit *dbeBanco = nullptr;
    TdvInplaceEdit *dbeAgencia = nullptr;
    TdvInplaceEdit *dbeConta = nullptr;
    // Its caption is the open proposal file, which every exit rewrites.
    TdvBoundBevel *btNomeArquivo = nullptr;
};

// Supplier data entry: leaving a supplier or terms control writes its value into
// the first row of the working table and stores the proposal file at once; the
// controls are filled from the current row; the save's walk writes the supplier
// into the rows.
class SupplierEntry : public QObject
{
    Q_OBJECT
public:
    // Letters, forced to upper case, are allowed in the first 12 positions for
    // the alphanumeric CNPJ; every position may stay blank.
    static const QString kCnpjMask;
    static const QString kCpfMask;
    static const QString kCepMask;
    static const QString kTelefoneMask;

    // Connects the controls' exits, the enters of the telephone and CEP and the
    // person type's change. Errors of these handlers reach the window's
    // standard error box.
    SupplierEntry(EditingWindow &window, const SupplierControls &controls,
                  QObject *parent = nullptr);
    ~SupplierEntry() override;

    // What an exit writes of a control: a masked edit's value, otherwise the
    // displayed text.
    static QString controlValue(const QWidget *control);

    void procOnExitGrava(QWidget *sender);
    void WriteSupplierColumn(const QString &column, const QString &text);
    // Fills every empty supplier and terms control from the current row.
    void dtsPesquisaDataChange(Field *field);
    void cboCNPChange();
    void cboCNPExit();
    void edtMunicipioExit();
    void metTelefoneEnter();
    void metCNPExit();
    void ApplySupplierDataToRows();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    void guarded(const std::function<void()> &handler);
    // True when the focus left the control for another control of its window.
    bool leftWithinWindow(const QWidget *control) const;
    // The first half of an exit: the control's value into its column, when not empty.
    void writeControl(QWidget *sender);
    // Stores the whole working table into the open proposal file, atomically.
    void storeProposalFile();
    // The columns the controls are filled from, looked up once per working table.
    const std::vector<Field *> &fillFields(DataSet *table);

    EditingWindow &m_window;
    SupplierControls m_c;
    QPointer<DataSet> m_fillTable;
    std::vector<Field *> m_fillFields;
    // While the focus is being put back into a refused document field, the
    // control that the user was leaving to is not "left".
    bool m_returningFocus = false;
};
