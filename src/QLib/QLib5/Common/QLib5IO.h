#pragma once
// The facade of the generation-5 object stream: load, save and copy
// objects in the binary or the compressed binary form.
#include "QLib/QLib5/Common/QLib5IOBin.h"

#include <memory>

namespace QLib5IO {

enum class TQLStreamTyp : uint8_t { None = 0, Bin = 1, ZBin = 2, Txt = 3, XML = 4 };

class TQLIO {
public:
    TQLIO() = delete;

    // Reads a stream from outside the process: pointer values are refused.
    // With AObject nil the root is created (with AParent); else the stream
    // is read into AObject.
    static void Load(const QString& AFileName, TObject*& AObject, TObject* AParent = nullptr,
                     uint16_t AMaxVer = 65535);
    static void Load(TStream* AStream, TObject*& AObject, TObject* AParent = nullptr, uint16_t AMaxVer = 65535);
    // The same for a stream this process wrote a moment ago (copies).
    static void LoadInProcess(TStream* AStream, TObject*& AObject, TObject* AParent = nullptr);

    static void Save(const QString& AFileName, TObject* AObject, TQLStreamTyp AStreamTyp = TQLStreamTyp::Bin);
    static void Save(TStream* AStream, TObject* AObject, TQLStreamTyp AStreamTyp = TQLStreamTyp::Bin);
    static void Save(TStream* AStream, const void* AInstance, TQLStreamTyp AStreamTyp, TClass AClass);

    static TObject* Clone(TObject* ASource);

    // A reader that has read the headers and the type table (not bound).
    static std::unique_ptr<TQLBinReader> LoadDebug(const QString& AFileName);
    static std::unique_ptr<TQLBinReader> LoadDebug(TStream* AStream);

    template <typename T>
    static std::unique_ptr<T> CloneAs(T* ASource)
    {
        return std::unique_ptr<T>(static_cast<T*>(Clone(ASource)));
    }

private:
    static void LoadImpl(TStream* AStream, TObject*& AObject, TObject* AParent, uint16_t AMaxVer, bool AInProcess);
};

}
