#pragma once
// Hands a text message to an SMS gateway: one file per message in the outgoing spool folder of
// SMS Server Tools 3 (smsd). The file is written under a hidden name in the folder, made durable
// and only then given its visible name, so the gateway sees a message wholly or not at all.

#include <QString>
#include <optional>

namespace talvik::natalis {

// `nummer` in the international form the gateway wants (digits only, no "+"), or nothing when it
// cannot be one. Blanks, "/", "-" and brackets are dropped; a leading "+" or "00" already marks an
// international number; a leading single "0" is replaced by `landesvorwahl`. What remains must be
// all digits and at least 7 of them.
std::optional<QString> internationaleNummer(const QString& nummer, const QString& landesvorwahl);

// The bytes of a message file: "To:", "Alphabet: UTF-8", an empty line, the text (no line break
// after it: the gateway would send one).
QByteArray spoolNachricht(const QString& internationaleNummer, const QString& text);

// Throws talvik::Error naming the folder when it is missing or not a folder.
void pruefeSpoolOrdner(const QString& ordner);

// Writes one message into `ordner` and returns the path of the new file (mode 0644). Throws
// talvik::Error naming the folder when it is missing or cannot be written; nothing is left behind
// then.
QString inSpoolLegen(const QString& ordner, const QString& internationaleNummer, const QString& text);

}  // namespace talvik::natalis
