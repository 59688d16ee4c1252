#pragma once

#include <QString>

// Checks a CPF or CNPJ by its check digits; "V" when valid, "F" otherwise.
// The digits of the input choose the rule (11: CPF, 14: CNPJ). An input that is
// twelve digits-or-letters with at least one letter followed by two digits is an
// alphanumeric CNPJ, where each character counts as its code minus 48.
QString CheckPersonDocument(const QString &input);
