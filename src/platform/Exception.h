#pragma once
#include <QString>
#include <exception>

// Base of every error the platform raises; the program's guards catch this class and its descendants.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : Message(std::move(message)) {}
    ~Exception() override = default;
    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const char* what() const noexcept override;

    QString Message;

private:
    mutable QByteArray FWhat;
};
