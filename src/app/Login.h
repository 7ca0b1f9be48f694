#pragma once
// The single login of the program: user name compared ignoring case, password kept only
// as an Argon2id hash in EINSTELLUNG.LOGINPASSWORD. A plain-text password left by an
// older version is accepted once and replaced by its hash at that login.

#include <QString>

namespace tessarel {

class TDM;
struct ProgramSettings;

// The hash to store for password (libsodium crypto_pwhash_str, Argon2id); an empty
// password is stored as an empty text, so that "no password" stays recognisable.
QString HashLoginPassword(const QString& password);
// True when stored is such a hash rather than an old plain-text password.
bool IsLoginPasswordHash(const QString& stored);

// True when the stored value stands for a non-empty password (also an older hash of the
// empty password counts as none).
bool HasLoginPassword(const QString& stored);

enum class LoginResult { Rejected, Accepted, AcceptedPlainText };

// Checks user and password against the settings without touching the database. Blanks
// around the user name do not count.
LoginResult CheckLoginCredentials(const QString& user, const QString& password,
                                  const ProgramSettings& settings);

// Checks against the current settings; an accepted plain-text password is replaced by
// its hash in the database and the settings are reloaded. True when accepted.
bool CheckLogin(TDM& dm, const QString& user, const QString& password);

// Stores password as the new login password (hashed).
void StoreLoginPassword(TDM& dm, const QString& password);

// The text shown when the check fails.
inline constexpr const char* kLoginFailedText =
    "Login Fehlgeschlagen\r\rBenutzername und/oder Passwort ungültig!";

} // namespace tessarel
