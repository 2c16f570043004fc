#pragma once
// Keys and clicks as a person gives them: sent through the X server's test
// extension on a connection of its own, so that the program reads them
// from the window system with the server's own time stamps, like those of
// a real keyboard and mouse. Each call returns once the server has taken
// the input. The X headers stay in the source: their macros clash with Qt.
#include <memory>

namespace FxTest {
class TXInput {
public:
    TXInput();
    ~TXInput();
    TXInput(const TXInput&) = delete;
    TXInput& operator=(const TXInput&) = delete;

    // A display with the test extension.
    bool Valid() const;
    // A press and release of the key that types AKeySym; a character of
    // the ASCII range is its own key sym ('1' for the key 1).
    void Key(unsigned long AKeySym);
    // A left click at AX, AY on the screen.
    void Click(int AX, int AY);

private:
    struct TData;
    std::unique_ptr<TData> FData;
};
}   // namespace FxTest
