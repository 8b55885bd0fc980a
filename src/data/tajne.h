#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tarvel::data {

// The two passwords the company data need: the signing certificate's (PASS_CERT) and the mail
// account's (ePASSWORD). They live in the system's secret store (Secret Service on Linux, Credential
// Manager on Windows); the column keeps only the name of the entry there. Where no secret store is
// available the column keeps the older form (the certificate password enciphered, the mail password
// as typed), which is also what databases of the older program hold, and the program says so once.
enum class Lozinka { Certifikat, Posta };

// The password for the column's stored text. An entry the secret store cannot give (another
// workstation, or no store at all) reads as empty, and the program says once why.
QString procitajLozinku(Lozinka kind, const QString& stored);

// The text to store in the column for `password`; `storedBefore` is the column's text until now, so an
// entry is replaced rather than added. An empty password removes the entry and stores nothing. A
// certificate password that does not fit PASS_CERT in its older form raises TarvelError (InvalidField).
QString spremiLozinku(Lozinka kind, const QString& password, const QString& storedBefore);

// Whether the column's text names an entry of the secret store.
bool uSpremistuTajni(const QString& stored);

// What the program says, once per run, when the secret store cannot be used; tests and the main
// window set it (the message dialog). Without it the text goes to the log.
void setSecretStoreNotice(std::function<void(const QString& text)> notice);
void resetSecretStoreNotice(); // the "once" starts again (tests)

// The password of the database server's user ([BAZA] in Postavke.ini), under `entry`
// (StoreSettings::secretEntry): nullopt when the store holds none or cannot be reached.
std::optional<QString> lozinkaPosluzitelja(const QString& entry);
// Keeps it there; false when the secret store cannot be used (the password is then asked again).
bool spremiLozinkuPosluzitelja(const QString& entry, const QString& password);

// The service name under which the entries are kept.
inline constexpr const char* SecretService = "Tarvelstat";

} // namespace tarvel::data
