/*
 * Keeps the fixed list of proposal columns and turns each one into a typed field of a DataSet.
 * DefineProposalFields empties the table and passes every entry of kColumns, in order, through
 * CreateTableField. CreateTableField maps the numeric type code to a field type, a size and a
 * display format, and names the field object after its table. proposalColumns and
 * proposalFieldNames expose the same list, so callers see the columns in the table's order.
 */
#include "proposal_fields.h"

#include "dataset.h"

using namespace Qt::StringLiterals;

namespace {

// Each entry is a name, a size and a type code. The size limits text columns in characters;
// numeric entries carry 0, which CreateTableField ignores for them.
const QList<ProposalColumn> kColumns = {
    {"codigo_emp", 3, kTypeCodeText},
    {"codigo_fil", 3, kTypeCodeText},
    {"codigo_licit", 8, kTypeCodeText},
    {"codigo_prod_serv", 8, kTypeCodeText},
    {"codigo_g", 7, kTypeCodeText},
    {"nome_fornecedor", 50, kTypeCodeText},
    {"codigo_licititem", 8, kTypeCodeText},
    {"quantidade", 0, kTypeCodeFloat},
    {"vlr_unitario", 0, kTypeCodeCurrency},
    {"vlr_medio", 0, kTypeCodeCurrency},
    {"nome_prod_serv", 9999, kTypeCodeText},
    {"descricao_prod_serv", 49999, kTypeCodeText},
    {"nome_tipo", 15, kTypeCodeText},
    {"nome_modalidade", 25, kTypeCodeText},
    {"data_processo", 10, kTypeCodeText},
    {"numero_ano_processo", 11, kTypeCodeText},
    {"unidade", 10, kTypeCodeText},
    {"item", 5, kTypeCodeText},
    {"valor_total", 0, kTypeCodeCurrency},
    {"email_cliente", 50, kTypeCodeText},
    {"observacao_item", 9999, kTypeCodeText},
    {"nome_cliente", 50, kTypeCodeText},
    {"marca_produto", 50, kTypeCodeText},
    {"nome_localidade_fornecedor", 100, kTypeCodeText},
    {"observacoes", 8000, kTypeCodeText},
    {"condicao_pagamento", 50, kTypeCodeText},
    {"validade_proposta", 50, kTypeCodeText},
    {"prazo_entrega", 50, kTypeCodeText},
    {"codigo_lote", 5, kTypeCodeText},
    {"nome_lote", 100, kTypeCodeText},
    {"cpf_cnpj_forne", 14, kTypeCodeText},
    {"nome_cpf_cnpj_forne", 4, kTypeCodeText},
    {"telefone_g_forne", 20, kTypeCodeText},
    {"email_g_forne", 100, kTypeCodeText},
    {"nome_tpl_forne", 50, kTypeCodeText},
    {"nome_logra_forne", 50, kTypeCodeText},
    {"numero_g_forne", 10, kTypeCodeText},
    {"nome_bairr_forne", 50, kTypeCodeText},
    {"nome_munic_forne", 50, kTypeCodeText},
    {"sigla_estad_forne", 2, kTypeCodeText},
    {"cep_logra_forne", 10, kTypeCodeText},
    {"forma_julgamento", 50, kTypeCodeText},
    {"cnpj_orgao", 14, kTypeCodeText},
    {"inscricao_estad_g", 20, kTypeCodeText},
    {"data_entrega_proposta", 10, kTypeCodeText},
    {"banco", 50, kTypeCodeText},
    {"agencia", 50, kTypeCodeText},
    {"Conta", 50, kTypeCodeText},
    {"str_ref_version", 10, kTypeCodeText},
    {"licitacao_percentual", 5, kTypeCodeText},
    {"objeto_licit", 8000, kTypeCodeText},
};

// Replaces only the eight lowercase accented letters listed here; "preço" becomes "preco", while
// uppercase and other accented letters pass unchanged.
QString withoutAccents(QString name)
{
    static const struct
    {
        char16_t from;
        char16_t to;
    } kReplacements[] = {
        {u'á', u'a'}, {u'é', u'e'}, {u'ê', u'e'}, {u'í', u'i'},
        {u'ó', u'o'}, {u'õ', u'o'}, {u'ú', u'u'}, {u'ç', u'c'},
    };
    for (const auto &r : kReplacements)
        name.replace(QChar(r.from), QChar(r.to));
    return name;
}

} // namespace

Field *CreateTableField(const QString &name, int size, int typeCode, DataSet *table)
{
    // A null table throws before any field is built.
    if (!table)
        throw DataSetError(u"Coluna \"%1\" criada sem tabela."_s.arg(name));

    FieldDef def;
    def.name = name;
    QString displayFormat;
    switch (typeCode) {
    case kTypeCodeText:
        def.type = FieldType::String;
        // Only text columns use size; the other types ignore the argument.
        def.size = size;
        break;
    case kTypeCodeInteger:
        def.type = FieldType::Integer;
        break;
    case kTypeCodeFloat:
        def.type = FieldType::Float;
        displayFormat = QStringLiteral("#,##0.00");
        break;
    case kTypeCodeCurrency:
        def.type = FieldType::Currency;
        displayFormat = QStringLiteral("#,##0.00");
        break;
    case kTypeCodeMemo:
        def.type = FieldType::Memo;
        break;
    default:
        // An unlisted code, such as 2, throws before addField, so the table gains no column.
        throw DataSetError(
            u"Tipo de coluna desconhecido (código %1) para a coluna \"%2\"."_s.arg(
                QString::number(typeCode), name));
    }

    Field *field = table->addField(def);
    field->setDisplayFormat(displayFormat);
    // With a table named "cds" and the column "codigo_emp", the object name is "cdscodigo_emp".
    field->setObjectName(withoutAccents(table->objectName() + name));
    return field;
}

void DefineProposalFields(DataSet *table)
{
    // The table ends closed with only the proposal columns, in kColumns order; the caller then
    // creates the data set from them.
    table->close();
    table->clearFields();
    for (const ProposalColumn &column : kColumns)
        CreateTableField(QLatin1String(column.name), column.size, column.typeCode, table);
}

const QList<ProposalColumn> &proposalColumns()
{
    return kColumns;
}

QStringList proposalFieldNames()
{
    QStringList names;
    names.reserve(kColumns.size());
    // Names come out in kColumns order, which is the order of the table's columns.
    for (const ProposalColumn &column : kColumns)
        names.append(QLatin1String(column.name));
    return names;
}
