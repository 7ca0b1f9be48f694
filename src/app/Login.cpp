/*
 * Checks the program's single login against the stored settings and keeps the password as a
 * libsodium hash. CheckLogin runs CheckLoginCredentials on the current settings. When a plain-text
 * value matched, StoreLoginPassword hashes it, writes it to EINSTELLUNG and reloads the settings.
 * Every libsodium call here is preceded by InitSodium.
 */
#include "app/Login.h"

#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"

#include <QLocale>

#include <sodium.h>

namespace tessarel {

namespace {

void InitSodium() {
    // The static makes sodium_init run once per process; a failed start is remembered and throws
    // on every later call.
    static const int rc = sodium_init();
    if (rc < 0)
        throw TessarelError("Die Kryptobibliothek konnte nicht gestartet werden.");
}

QString Upper(const QString& text) {
    return QLocale(QLocale::German).toUpper(text.trimmed());
}

bool VerifyHash(const QString& stored, const QString& password) {
    InitSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace

QString HashLoginPassword(const QString& password) {
    if (password.isEmpty())
        return QString();
    InitSodium();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), quint64(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw TessarelError("Das Passwort konnte nicht verschlüsselt werden (zu wenig Speicher).");
    return QString::fromLatin1(hash);
}

bool IsLoginPasswordHash(const QString& stored) {
    return stored.startsWith("$argon2");
}

bool HasLoginPassword(const QString& stored) {
    if (stored.isEmpty())
        return false;
    // A value that is not a hash is a plain-text password; a hash counts only when the empty
    // password does not verify against it.
    return !IsLoginPasswordHash(stored) || !VerifyHash(stored, QString());
}

LoginResult CheckLoginCredentials(const QString& user, const QString& password,
                                  const ProgramSettings& settings) {
    // Both names are trimmed and uppercased with German rules, so " anna " matches "ANNA".
    if (Upper(user) != Upper(settings.loginUser))
        return LoginResult::Rejected;
    const QString& stored = settings.loginPassword;
    if (stored.isEmpty())
        return password.isEmpty() ? LoginResult::Accepted : LoginResult::Rejected;
    if (!IsLoginPasswordHash(stored))
        return password == stored ? LoginResult::AcceptedPlainText : LoginResult::Rejected;
    return VerifyHash(stored, password) ? LoginResult::Accepted : LoginResult::Rejected;
}

void StoreLoginPassword(TDM& dm, const QString& password) {
    // With no WHERE clause every EINSTELLUNG row gets the new value; the settings are then
    // reloaded from dm.dsEinstellung.
    Statement stmt(dm.Connection, "UPDATE EINSTELLUNG SET LOGINPASSWORD=:P");
    stmt.bind(":P", HashLoginPassword(password));
    stmt.exec();
    LoadSettings(dm.dsEinstellung);
}

bool CheckLogin(TDM& dm, const QString& user, const QString& password) {
    const LoginResult result = CheckLoginCredentials(user, password, CurrentSettings());
    if (result == LoginResult::AcceptedPlainText)
        StoreLoginPassword(dm, password);
    return result != LoginResult::Rejected;
}

} // namespace tessarel
