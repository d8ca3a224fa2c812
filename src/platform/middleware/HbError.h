// The one exception family of the program: an error with a message meant for the user.
#pragma once

#include <QString>
#include <stdexcept>

namespace hb {

class HbError : public std::runtime_error
{
public:
    explicit HbError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace hb
