#pragma once

#include <QString>
#include <QStringList>

class DataSet;
class Field;

// Name under which a proposal table is written to its file.
inline const QString kProposalTableName = QStringLiteral("proposta");

// Type codes of CreateTableField.
enum ProposalTypeCode : int {
    kTypeCodeText = 1,
    kTypeCodeInteger = 3,
    kTypeCodeFloat = 6,
    kTypeCodeCurrency = 7,
    kTypeCodeMemo = 16,
};

struct ProposalColumn
{
    const char *name;
    int size;
    int typeCode;
};

// Creates a column of the type that typeCode selects and attaches it to the table
// after its columns: code 1 text of at most size characters, 3 integer, 6 float,
// 7 currency, 16 memo. Float and currency show "#,##0.00". The column's object name
// is the table's object name joined to the column name, without accents.
// Throws DataSetError for any other code.
Field *CreateTableField(const QString &name, int size, int typeCode, DataSet *table);

// Closes the table, removes all its columns and adds the 51 proposal columns in
// order. The caller then creates the empty table from them.
void DefineProposalFields(DataSet *table);

// The 51 proposal columns in table order.
const QList<ProposalColumn> &proposalColumns();
QStringList proposalFieldNames();
