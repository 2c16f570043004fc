#pragma once
// The 16-bit class id of every persistent generation-3 class of the program.
//
// These ids are written into every project, selection, product and help-line
// file; they can never change. Each persistent class declares
//     static constexpr int16_t ClassID = QSClassID::TFoo;
// and its unit offers a RegisterClasses() that calls RegisterQSClass<TFoo>()
// for each of its classes; StartRegistration::RegisterAll() calls those, in
// one explicit call at start (self-registering statics would be dropped by
// the static libraries). A stream that names an id nobody registered, or a
// class other than the one the reader expects, fails with EQLReadError.
#include "QLib/QLib3/QLClasses.h"
#include <array>
#include <cstdint>

namespace QSClassID {
// Library classes
inline constexpr int16_t TQLObject = 10;
inline constexpr int16_t TQLNode = 101;
// Product data
inline constexpr int16_t TProdData = 3001;
inline constexpr int16_t TProdCollect = 3002;
inline constexpr int16_t TProduct = 3003;
inline constexpr int16_t TQuorraList = 3004;
// Product definition
inline constexpr int16_t TDefNode = 4001;
inline constexpr int16_t TDefProductDefinition = 4100;
inline constexpr int16_t TDefSortList = 4110;
inline constexpr int16_t TDefSort = 4111;
inline constexpr int16_t TDefSurfaceList = 4120;
inline constexpr int16_t TDefSurface = 4121;
inline constexpr int16_t TDefColorTypList = 4130;
inline constexpr int16_t TDefColorTyp = 4131;
inline constexpr int16_t TDefProductGroupList = 4200;
inline constexpr int16_t TDefProductGroup = 4201;
inline constexpr int16_t TDefProductList = 4210;
inline constexpr int16_t TDefProduct = 4211;
inline constexpr int16_t TDefBorderList = 4220;
inline constexpr int16_t TDefBorder = 4221;
// Help lines
inline constexpr int16_t THelpLine = 5001;
inline constexpr int16_t THelpLineItem = 5002;
// Project data tree and pictures
inline constexpr int16_t TQSCommon = 8001;
inline constexpr int16_t TMeta = 8100;
inline constexpr int16_t TValueMeta = 8101;
inline constexpr int16_t TPictMeta = 8102;
inline constexpr int16_t TObjectMeta = 8103;
inline constexpr int16_t TMetaInstance = 8200;
inline constexpr int16_t TValue = 8210;
inline constexpr int16_t TDataValue = 8211;
inline constexpr int16_t TPictValue = 8212;
inline constexpr int16_t TDataObject = 8220;
inline constexpr int16_t TPict = 8300;
inline constexpr int16_t TQSRoot = 8400;
// Selection pictures, lists, project, corrections, poses
inline constexpr int16_t TSelPict = 9101;
inline constexpr int16_t TSelPictList = 9102;
inline constexpr int16_t TInputList = 9104;
inline constexpr int16_t TProject = 9105;
inline constexpr int16_t TCorrection = 9301;
inline constexpr int16_t TClipping = 9302;
inline constexpr int16_t TPose = 9303;
// (The pose list is never written as a framed object and has no id.)

inline constexpr std::array All = {
    TQLObject, TQLNode,
    TProdData, TProdCollect, TProduct, TQuorraList,
    TDefNode, TDefProductDefinition, TDefSortList, TDefSort, TDefSurfaceList, TDefSurface,
    TDefColorTypList, TDefColorTyp, TDefProductGroupList, TDefProductGroup, TDefProductList,
    TDefProduct, TDefBorderList, TDefBorder,
    THelpLine, THelpLineItem,
    TQSCommon, TMeta, TValueMeta, TPictMeta, TObjectMeta, TMetaInstance, TValue, TDataValue,
    TPictValue, TDataObject, TPict, TQSRoot,
    TSelPict, TSelPictList, TInputList, TProject, TCorrection, TClipping, TPose,
};

constexpr bool IsKnown(int16_t AID)
{
    for (int16_t ID : All)
        if (ID == AID)
            return true;
    return false;
}
}   // namespace QSClassID

// Registers T under its declared T::ClassID, which must be one of the table.
template <typename T>
void RegisterQSClass()
{
    static_assert(QSClassID::IsKnown(T::ClassID), "class id missing from QSClassID");
    QLClasses::RegisterQLClass<T>(T::ClassID);
}
