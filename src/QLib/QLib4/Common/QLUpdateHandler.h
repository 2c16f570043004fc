#pragma once
// The deferred refresh dispatcher of a window. A window registers its refresh
// methods once, each under a sort key, and from then on only requests them;
// requests made inside an update bracket are collected and every requested
// method runs once, in registration order, when the outermost bracket closes.
#include "QLib/RTL/RtlExceptions.h"
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <vector>

// A request naming a method that was never registered: a programming error.
FX_DECLARE_EXCEPTION(EUpdateProcNotRegistered, Exception)

// A parameterless method of an object. Two refresh methods are the same when
// they name the same method, whatever object they are bound to, so a second
// object registering the method takes over the entry of the first. A method
// is called through the object at call time, so a virtual method registered
// in a base class's constructor reaches the most derived override.
class TUpdateProc {
public:
    TUpdateProc() = default;

    template <class C, class M>
        requires std::is_base_of_v<M, C>
    TUpdateProc(C* AObject, void (M::*AMethod)())
        : FObject(static_cast<M*>(AObject))
        , FClass(&typeid(M))
        , FInvoke(&InvokeAs<M>)
        , FThrowNull(&ThrowNullAs<M>)
        , FCatches(&CatchesAs<M>)
    {
        static_assert(sizeof(AMethod) == sizeof(FMethod), "unexpected member pointer size");
        std::memcpy(FMethod.data(), &AMethod, sizeof(AMethod));
    }

    // True when both name the same method (the objects are not compared).
    bool SameMethod(const TUpdateProc& AOther) const;
    // Calls the method on its object.
    void Call() const { FInvoke(FObject, FMethod); }
    // The object the method is bound to.
    void* Object() const { return FObject; }
    bool IsEmpty() const { return FInvoke == nullptr; }

private:
    using TMethodBytes = std::array<unsigned char, 2 * sizeof(void*)>;

    template <class M>
    static void InvokeAs(void* AObject, const TMethodBytes& AMethod)
    {
        void (M::*method)();
        std::memcpy(&method, AMethod.data(), sizeof(method));
        (static_cast<M*>(AObject)->*method)();
    }
    // The member pointer of a virtual method holds its slot, not its code, so
    // methods of unrelated classes can look alike; they are the same method
    // only when one class derives from the other. C++ answers "is M1 a base
    // of M2" at run time only for a thrown pointer meeting a catch clause;
    // no object is touched, the pointer thrown is null.
    template <class M>
    [[noreturn]] static void ThrowNullAs() { throw static_cast<M*>(nullptr); }
    template <class M>
    static bool CatchesAs(void (*AThrow)())
    {
        try {
            AThrow();
        } catch (M*) {
            return true;
        } catch (...) {
        }
        return false;
    }

    void* FObject = nullptr;
    TMethodBytes FMethod{};
    const std::type_info* FClass = nullptr;
    void (*FInvoke)(void*, const TMethodBytes&) = nullptr;
    void (*FThrowNull)() = nullptr;
    bool (*FCatches)(void (*)()) = nullptr;
};

// One registered refresh method.
struct TUpdateRec {
    TUpdateProc UpdateProc;
    bool Active = false;  // requested and not yet run in the current bracket
    int32_t Sort = 0;
};

class TQLUpdateHandler {
public:
    TQLUpdateHandler() = default;
    TQLUpdateHandler(const TQLUpdateHandler&) = delete;
    TQLUpdateHandler& operator=(const TQLUpdateHandler&) = delete;

    // Enters the method at the place its key gives: behind every entry whose
    // key is not greater. A method already in the list is taken out first
    // (and a pending request for it dropped).
    void Register(const TUpdateProc& AUpdateProc, int32_t ASort);
    template <class C, class M>
    void Register(C* AObject, void (M::*AMethod)(), int32_t ASort)
    {
        Register(TUpdateProc(AObject, AMethod), ASort);
    }

    void BeginUpdate() { ++FUpdateCount; }
    // Closes a bracket; closing the outermost one runs the pass.
    void EndUpdate();

    // Requests methods inside a bracket of their own: outside any bracket
    // they run before the call returns. A method that is not registered
    // raises EUpdateProcNotRegistered "UpdateProc nicht registriert"; the
    // methods named before it keep their request.
    void Update(const TUpdateProc& AUpdateProc);
    void Update(std::initializer_list<TUpdateProc> AUpdateList);
    template <class C, class M>
    void Update(C* AObject, void (M::*AMethod)())
    {
        Update(TUpdateProc(AObject, AMethod));
    }

    // True inside a bracket, the running pass included.
    bool IsUpdating() const { return FUpdateCount > 0; }
    int32_t UpdateCount() const { return FUpdateCount; }
    // The registration list in run order (for checks).
    const std::vector<TUpdateRec>& ProcList() const { return FProcList; }

private:
    // Index of the entry for the method, searched from the end; -1 for none.
    int FindProc(const TUpdateProc& AUpdateProc) const;
    void RunPass();

    int32_t FUpdateCount = 0;
    std::vector<TUpdateRec> FProcList;
};
