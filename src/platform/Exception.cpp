/*
 * Gives Message as UTF-8, kept in a member so the pointer outlives the call.
 */
#include "platform/Exception.h"

const char* Exception::what() const noexcept {
    FWhat = Message.toUtf8();
    return FWhat.constData();
}
