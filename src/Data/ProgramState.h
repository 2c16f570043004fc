#pragma once
// What the data units need to know of the running program.
//
// The data model sits below the application object, so it reaches the
// program-wide state through this one interface: the rendering values that
// size and compress the pictures, the data and select folders (ending in
// "/"), the lab mode, the lab's definitions and a yes/no question asked
// inside order checks. The application object implements it and installs
// itself with SetProgramState(); tests install a fixture of their own.
// Until anything is installed a built-in default answers: rendering
// defaults, empty folders, no lab mode, no definitions and "no" to every
// question, so that a data unit never has to test for a missing program.
#include "QLib/QLib4/Graphic/QLGradation2.h"
#include <QString>
#include <cstdint>

class TDefProductDefinition;   // the lab's product catalogue
class IXMLQuorraDefinition;    // the lab's Quorra sets

// The picture sizes and compression of the program.
struct TRenderingRec {
    double Ratio = 0.711693;     // side ratio of the crop frame
    uint8_t JpegQuality = 90;    // 1..100
    int32_t maxPictSize = 2000;  // longest side of an imported picture
    int32_t ViewSize = 1200;     // shorter side of the view; the application sets it from the screen
    int32_t PreviewSize = 150;   // shorter side of the preview
    TSepiaRec DefaultSepiaRec{0, 21, -4, -22};
};

class IProgramState {
public:
    virtual ~IProgramState() = default;

    virtual const TRenderingRec& RenderingData() const = 0;
    virtual QString DataPath() const = 0;     // the project data folder
    virtual QString SelectPath() const = 0;   // the folder of the open selection
    // The user's own data folder (ending in "/"); empty: none.
    virtual QString UserDataPath() const { return QString(); }
    virtual bool LaborMode() const = 0;       // the program runs at the lab itself
    virtual TDefProductDefinition* ProductDefinition() const = 0;   // nullptr: none loaded
    virtual IXMLQuorraDefinition* QuorraDefinition() const = 0;     // nullptr: none loaded
    // The user's sepia tone for new poses; the lab's default until the
    // application knows the user's own.
    virtual TSepiaRec SepiaRec() const { return RenderingData().DefaultSepiaRec; }
    // Asks the user; true for "Ja". Only called on the main thread.
    virtual bool AskYesNo(const QString& AQuestion) = 0;
    // The same for a question that confirms a step the user started, not a
    // warning: the box shows the question's own symbol.
    virtual bool ConfirmYesNo(const QString& AQuestion) { return AskYesNo(AQuestion); }
};

// The installed state, or the built-in default; never nullptr.
IProgramState& ProgramState();
// Installs AState (nullptr: the built-in default again); returns the one
// installed before, so that a test can put it back.
IProgramState* SetProgramState(IProgramState* AState);
