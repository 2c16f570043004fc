#pragma once
// One instance per form for the whole program, as dialogs are created once
// and reused: made on first use, freed with the application (before Qt's
// own shutdown, while widgets may still be deleted).
#include <QCoreApplication>

namespace FormInstance {
template <class T>
T* Get()
{
    static T* instance = nullptr;
    if (!instance) {
        instance = new T();
        qAddPostRoutine([] {
            delete instance;
            instance = nullptr;
        });
    }
    return instance;
}
}
