#pragma once
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <initializer_list>

// The run-time library's text, number, file and date helpers, with the semantics the program relies on.

// Whole text to a signed 32-bit integer: leading blanks, a sign, decimal digits or hexadecimal behind
// "$", "x" or "0x". Raises EConvertError "'%s' is not a valid integer value" otherwise.
int32_t StrToInt(const QString& text);
// Only a..z change; accented letters stay.
QString UpperCase(const QString& text);
// 1-based position of the first occurrence of sub in text, 0 when there is none.
int Pos(const QString& sub, const QString& text);
// Every occurrence, left to right, case-sensitive.
QString StringReplaceAll(const QString& text, const QString& from, const QString& to);
// "%d" takes an integer, "%s" a text; "%%" is a percent sign.
QString Format(const QString& format, std::initializer_list<QVariant> args);

// The directory part of a path, up to and including its last separator; empty when there is none.
QString ExtractFilePath(const QString& path);
// True only for an existing file; a folder of that name counts as missing.
bool FileExists(const QString& path);

QDateTime Now();
QDate Date();
// That day at 00:00 local time. Raises EConvertError for a day that does not exist or a year outside 1..9999.
QDateTime EncodeDate(int year, int month, int day);
// Tokens yyyy, mm, dd, hh, nn, ss; any other character is copied.
QString FormatDateTime(const QString& pattern, const QDateTime& when);
