#pragma once
// A program state for tests: its folders and rendering values are set by
// the test; it is installed for the lifetime of the object.
#include "Data/ProgramState.h"

namespace FxTest {

class TTestProgramState : public IProgramState {
public:
    TTestProgramState() { FPrevious = SetProgramState(this); }
    ~TTestProgramState() override { SetProgramState(FPrevious); }
    TTestProgramState(const TTestProgramState&) = delete;
    TTestProgramState& operator=(const TTestProgramState&) = delete;

    const TRenderingRec& RenderingData() const override { return Rendering; }
    QString DataPath() const override { return Data; }
    QString SelectPath() const override { return Select; }
    QString UserDataPath() const override { return UserData; }
    bool LaborMode() const override { return false; }
    TDefProductDefinition* ProductDefinition() const override { return nullptr; }
    IXMLQuorraDefinition* QuorraDefinition() const override { return Quorra; }
    bool AskYesNo(const QString&) override { return false; }

    TRenderingRec Rendering;
    QString Data;
    QString Select;
    QString UserData;
    IXMLQuorraDefinition* Quorra = nullptr;

private:
    IProgramState* FPrevious = nullptr;
};

}   // namespace FxTest
