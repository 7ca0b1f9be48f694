#pragma once
// One running copy per user. The first copy listens on a local socket named after the
// product and the user; a later copy only knocks there (so the first brings its main
// window to the front) and ends without touching any file of its own.

#include <QObject>
#include <QString>

class QLocalServer;

namespace tessarel {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = DefaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy (and now listens); false after telling the running
    // copy to come to the front.
    bool claim();

    static QString DefaultName();

signals:
    // Another copy was started.
    void activated();

private:
    bool knock();

    QString name_;
    QLocalServer* server_ = nullptr;
};

} // namespace tessarel
