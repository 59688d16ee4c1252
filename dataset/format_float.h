#pragma once

#include <QString>

// Formats a number with a display format as the table engine's views do, in the
// pt-BR locale: "#,##0.00" shows 1234.5 as "1.234,50", "0.00%" shows 15 as
// "15,00%", "0;(0)" shows -5 as "(5)". An empty format gives the plain form.
QString formatFloat(const QString &format, double value);

// Reads a number typed in pt-BR ("1.234,5", "1234,5", "0,000001", "-3");
// returns false when the text is no number. Blank text is no number.
bool parseBrazilianNumber(const QString &text, double *value);
