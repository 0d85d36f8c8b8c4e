#pragma once
// Fields for the tests: a definition with the input type and length asked,
// its control state made, no window.

#include "masks/LibMaskObj.h"

#include <memory>

inline std::unique_ptr<TMaskObj> CampoProva(int tipo, int lenCampo = 20, int shortView = 0,
                                            const QString& nomeCampo = QStringLiteral("campo"),
                                            int idMask = 1) {
    TResInfoData d;
    d.NomeCampo = nomeCampo;
    d.TipoInput = tipo;
    d.LenCampo = lenCampo;
    d.ShortView = shortView;
    d.IdMask = idMask;
    auto c = TMaskObj::CreaMaskObj(d);
    c->CreateControl();
    return c;
}

// A column of a table definition, as the mask builder reads it.
inline TResInfoData Colonna(const QString& nome, int tipo, int idMask, int len = 10) {
    TResInfoData d;
    d.Section = nome;
    d.NomeCampo = nome;
    d.TipoInput = tipo;
    d.IdMask = idMask;
    d.LenCampo = len;
    return d;
}
