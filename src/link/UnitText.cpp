/*
 * Checks texts bound for a unit, one character at a time, against printable ASCII 0x20..0x7E, and
 * builds the message that names the first character refused.
 */
#include "link/UnitText.h"

bool UnitText::isSendable(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 && u <= 0x7E;
}

bool UnitText::isSendable(const QString& text)
{
    return firstRefused(text) < 0;
}

int UnitText::firstRefused(const QString& text)
{
    // The index counts UTF-16 units, so a character above U+FFFF is refused at its high surrogate.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isSendable(text.at(i)))
            return int(i);
    }
    return -1;
}

QString UnitText::refusal(const QString& field, const QString& text)
{
    const int i = firstRefused(text);
    QString what = QStringLiteral("a character");
    if (i >= 0) {
        // A surrogate pair is joined into one code point so the message names the real character:
        // U+1F600 prints with five hex digits, a tab as U+0009 with four.
        const char32_t code = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                  ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                  : char32_t(text.at(i).unicode());
        const QString hex =
            QStringLiteral("U+") + QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        what = QChar::isPrint(code) ? QStringLiteral("\"%1\" (%2)").arg(QString::fromUcs4(&code, 1), hex)
                                    : QStringLiteral("the control character %1").arg(hex);
    }
    return QStringLiteral("%1 holds %2, which the unit cannot receive. Only ASCII letters, digits, punctuation "
                          "and spaces can be sent.")
        .arg(field, what);
}
