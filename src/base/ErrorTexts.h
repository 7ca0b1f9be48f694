#pragma once
// German wording for the errors that reach the user with a library's English text
// (SQLite's "attempt to write a readonly database" and its kin). The user reads a German
// sentence saying what failed; the library's own words follow on a line of their own,
// for whoever is asked for help.

#include <QString>

namespace tessarel {

// The German explanation of an SQLite message; empty for any other text (the program's
// own messages are German already).
QString GermanDatabaseText(const QString& libraryText);

// The text of the error box for a failed action. what is a German sentence naming the
// action and where it failed ("Die Einstellungen konnten nicht gespeichert werden.") and
// becomes the heading; error is the reason as thrown. An SQLite text is explained in
// German first and then quoted.
QString FailureText(const QString& what, const QString& error);

// What an error without a named action shows: an SQLite text becomes FailureText with
// a general heading about the database; every other text stays as it is.
QString ShownErrorText(const QString& error);

} // namespace tessarel
