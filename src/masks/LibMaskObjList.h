#pragma once
// The fields of one mask, in layout order, found by field id (IdMask) or by
// column name without a walk through the list: the calculations of a quadro
// read and write their fields thousands of times per recalculation.

#include "masks/LibMaskObj.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TMaskObjList {
public:
    // Takes the field; returns it. When two fields share an id or a column
    // name, the look-ups answer the first one added.
    TMaskObj& Aggiungi(std::unique_ptr<TMaskObj> campo);
    // Null when no field has the id (or the column, case ignored).
    TMaskObj* PerIdMask(int idMask) const;
    TMaskObj* PerNomeCampo(const QString& nomeCampo) const;
    int Count() const { return int(m_campi.size()); }
    TMaskObj& operator[](int indice) const { return *m_campi[size_t(indice)]; }
    void Clear();

    auto begin() const { return m_campi.begin(); }
    auto end() const { return m_campi.end(); }

private:
    std::vector<std::unique_ptr<TMaskObj>> m_campi;
    QHash<int, TMaskObj*> m_perId;
    QHash<QString, TMaskObj*> m_perNome; // lower-case names
};
