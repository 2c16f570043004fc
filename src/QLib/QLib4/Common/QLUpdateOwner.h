#pragma once
// What the dialog and the frame bases share: an own refresh dispatcher and
// the calls that register and request refresh methods of the owner T (of T
// itself or of a class derived from it).
#include "QLib/QLib4/Common/QLUpdateHandler.h"
#include <initializer_list>
#include <memory>
#include <type_traits>

template <class T>
class TQLUpdateOwner {
public:
    TQLUpdateHandler* UpdateHandler() const { return FUpd.get(); }
    bool IsUpdating() const { return FUpd && FUpd->IsUpdating(); }
    void BeginUpdate()
    {
        if (FUpd)
            FUpd->BeginUpdate();
    }
    void EndUpdate()
    {
        if (FUpd)
            FUpd->EndUpdate();
    }

    template <class M>
    void RegisterUpd(void (M::*AUpdateProc)(), int32_t ASort)
    {
        if (FUpd)
            FUpd->Register(Proc(AUpdateProc), ASort);
    }
    template <class... M>
    void Upd(void (M::*... AUpdateProcs)())
    {
        if (FUpd)
            FUpd->Update({Proc(AUpdateProcs)...});
    }
    void Upd(std::initializer_list<TUpdateProc> AUpdateList)
    {
        if (FUpd)
            FUpd->Update(AUpdateList);
    }

protected:
    TQLUpdateOwner() = default;
    ~TQLUpdateOwner() = default;
    TQLUpdateOwner(const TQLUpdateOwner&) = delete;
    TQLUpdateOwner& operator=(const TQLUpdateOwner&) = delete;

    template <class M>
    TUpdateProc Proc(void (M::*AMethod)())
    {
        static_assert(std::is_base_of_v<T, M> || std::is_base_of_v<M, T>, "a refresh method of the owner");
        return TUpdateProc(static_cast<M*>(static_cast<T*>(this)), AMethod);
    }

private:
    std::unique_ptr<TQLUpdateHandler> FUpd = std::make_unique<TQLUpdateHandler>();
};
