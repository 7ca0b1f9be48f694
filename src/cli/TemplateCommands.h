#pragma once
// tessarel-cli templates: the state of the five report templates, and putting defaults back.

#include <QStringList>

namespace tessarel::cli {

// templates [--check] [--restore NAME | --restore-all]: one line per template
// "NAME: eingebaut | angepasst | fehlt | fehlerhaft (Zeile L: GRUND) | fremdes Format".
// A restore keeps the user's file as NAME.bak-yyyyMMdd-HHmmss ("Sicherung: PATH"). With
// --check the exit code is 3 when a template is broken.
int CmdTemplates(const QStringList& args);

} // namespace tessarel::cli
