/*
 * Holds the installed state in one atomic pointer and hands out the built-in default while it is
 * null. The pointer is not owned here, and an exchange waits for no reader, so an installed object
 * must outlive the threads that still use it.
 */
#include "Data/ProgramState.h"
#include <atomic>

namespace {
class TDefaultProgramState final : public IProgramState {
public:
    const TRenderingRec& RenderingData() const override { return FRendering; }
    QString DataPath() const override { return QString(); }
    QString SelectPath() const override { return QString(); }
    bool LaborMode() const override { return false; }
    TDefProductDefinition* ProductDefinition() const override { return nullptr; }
    IXMLQuorraDefinition* QuorraDefinition() const override { return nullptr; }
    bool AskYesNo(const QString&) override { return false; }

private:
    TRenderingRec FRendering;
};

TDefaultProgramState& DefaultState()
{
    static TDefaultProgramState S;
    return S;
}

// Read from the picture import's worker threads, installed on the main thread.
std::atomic<IProgramState*> GState{nullptr};
}   // namespace

IProgramState& ProgramState()
{
    // Pairs with the exchange below: a worker that sees the new pointer also sees the object fully
    // built.
    IProgramState* S = GState.load(std::memory_order_acquire);
    return S ? *S : DefaultState();
}

IProgramState* SetProgramState(IProgramState* AState)
{
    return GState.exchange(AState, std::memory_order_acq_rel);
}
