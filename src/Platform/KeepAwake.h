#pragma once
// Keeps the machine from sleeping while a long run goes on: a logind
// inhibitor lock held for the lifetime of the object. Where there is no
// logind (no system bus, a container) the request is logged and skipped.
#include <QString>

namespace Platform {
class TKeepAwake {
public:
    explicit TKeepAwake(const QString& AWhy);
    ~TKeepAwake();
    TKeepAwake(const TKeepAwake&) = delete;
    TKeepAwake& operator=(const TKeepAwake&) = delete;
    // True while logind holds the lock for us.
    bool Held() const { return FFd >= 0; }

private:
    int FFd = -1;
};
}
