#pragma once
// One module of the intercalare (table 90 of the shipped definitions) on the
// mask without a window, made the current mask: the calculations run on it
// exactly as in the batch recalculation. Messages go to a scripted port.

#include "support/ScriptedUiPort.h"

#include "masks/LibMaschera.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <vector>

// The mask of table 90 without a window, as the batch recalculation makes
// it (not yet current); nullptr, with a test failure, when it cannot be built.
std::unique_ptr<TMaschera> CreaMascheraModuli();

class ModuloSenzaFinestra : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The module shown (the selection box).
    void Modulo(int numero);
    void Scrivi(int idMask, double valore);
    void Scrivi(int idMask, const QString& valore);
    void Barra(int idMask) { Scrivi(idMask, QStringLiteral("X")); }
    double F(int idMask) const;
    QString S(int idMask) const;
    // Every field of the catalogue's quadro, with its IdMask (0 left out).
    std::vector<int> CampiQuadro(const QString& quadro) const;
    // The section (page) the layout puts the field on.
    int Sezione(int idMask) const;

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};
