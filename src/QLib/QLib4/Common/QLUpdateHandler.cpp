#include "QLib/QLib4/Common/QLUpdateHandler.h"
#include "Platform/AppExceptionHandler.h"
#include "Platform/ScreenCursor.h"

bool TUpdateProc::SameMethod(const TUpdateProc& AOther) const
{
    if (FInvoke == nullptr || AOther.FInvoke == nullptr)
        return FInvoke == AOther.FInvoke;
    if (FMethod != AOther.FMethod)
        return false;
    if (*FClass == *AOther.FClass)
        return true;
    return FCatches(AOther.FThrowNull) || AOther.FCatches(FThrowNull);
}

int TQLUpdateHandler::FindProc(const TUpdateProc& AUpdateProc) const
{
    for (int i = static_cast<int>(FProcList.size()) - 1; i >= 0; --i)
        if (FProcList[i].UpdateProc.SameMethod(AUpdateProc))
            return i;
    return -1;
}

void TQLUpdateHandler::Register(const TUpdateProc& AUpdateProc, int32_t ASort)
{
    // The entry is taken out by moving the ones behind it forward, so the
    // list keeps its length with its last place free; a new method gets a
    // new place at the end.
    int freePlace = FindProc(AUpdateProc);
    if (freePlace >= 0) {
        for (size_t i = freePlace; i + 1 < FProcList.size(); ++i)
            FProcList[i] = FProcList[i + 1];
        freePlace = static_cast<int>(FProcList.size()) - 1;
    } else {
        FProcList.emplace_back();
        freePlace = static_cast<int>(FProcList.size()) - 1;
    }
    int insertAt = freePlace;
    for (int i = 0; i < freePlace; ++i)
        if (FProcList[i].Sort > ASort) {
            insertAt = i;
            break;
        }
    for (int i = freePlace; i > insertAt; --i)
        FProcList[i] = FProcList[i - 1];
    FProcList[insertAt] = TUpdateRec{AUpdateProc, false, ASort};
}

void TQLUpdateHandler::Update(const TUpdateProc& AUpdateProc)
{
    Update({AUpdateProc});
}

void TQLUpdateHandler::Update(std::initializer_list<TUpdateProc> AUpdateList)
{
    BeginUpdate();
    try {
        for (const TUpdateProc& proc : AUpdateList) {
            const int index = FindProc(proc);
            if (index < 0)
                throw EUpdateProcNotRegistered(QStringLiteral("UpdateProc nicht registriert"));
            FProcList[index].Active = true;
        }
    } catch (...) {
        // The bracket is closed before the error goes on, so the dispatcher
        // keeps working; the methods marked before the bad one still run.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TQLUpdateHandler::EndUpdate()
{
    if (FUpdateCount != 1) {
        --FUpdateCount;
        return;
    }
    // The count stays at 1 during the pass, so every refresh method sees
    // IsUpdating and a request it makes only sets marks.
    struct TPassEnd {
        int32_t& Count;
        ~TPassEnd()
        {
            ScreenCursor::SetDefault();
            --Count;
        }
    } passEnd{FUpdateCount};
    ScreenCursor::Set(Qt::WaitCursor);
    RunPass();
}

void TQLUpdateHandler::RunPass()
{
    // Entries are never removed and registration during a pass only moves
    // records, so indexing stays valid; the count is taken once.
    const size_t count = FProcList.size();
    for (size_t i = 0; i < count && i < FProcList.size(); ++i) {
        if (!FProcList[i].Active)
            continue;
        FProcList[i].Active = false;
        const TUpdateProc proc = FProcList[i].UpdateProc;
        // Any error, not only the program's own, is shown and the pass goes
        // on: refresh passes run from slots, which nothing may leave.
        AppExceptionHandler::Guarded([&proc] { proc.Call(); });
    }
    // Requests for entries at or before the running one are dropped here.
    for (TUpdateRec& rec : FProcList)
        rec.Active = false;
}
