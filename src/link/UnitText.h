#pragma once
#include <QString>

// Texts that travel to a unit one byte per character: the banner lines and the lock password.
// A unit takes printable ASCII (codes 32..126) and nothing else; a text with any other character
// is refused as a whole, never sent with a stand-in for the character.
class UnitText {
public:
    static bool isSendable(QChar c);
    static bool isSendable(const QString& text);
    // Index of the first character that cannot be sent; -1 when there is none.
    static int firstRefused(const QString& text);
    // The message for a refused text: `field` names the box or option it came from.
    static QString refusal(const QString& field, const QString& text);
};
