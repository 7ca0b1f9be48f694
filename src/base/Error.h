#pragma once
// The one exception type of the program: carries the German text shown to the user.

#include <QString>
#include <stdexcept>

namespace tessarel {

class TessarelError : public std::runtime_error {
public:
    explicit TessarelError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

} // namespace tessarel
