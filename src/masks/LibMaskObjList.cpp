/*
 * Keeps the fields in an owning vector and indexes them with plain pointers, which stay valid as
 * the vector grows because only the unique_ptrs move.
 */
#include "masks/LibMaskObjList.h"

TMaskObj& TMaskObjList::Aggiungi(std::unique_ptr<TMaskObj> campo) {
    TMaskObj& c = *campo;
    m_campi.push_back(std::move(campo));
    if (!m_perId.contains(c.IdMask())) m_perId.insert(c.IdMask(), &c);
    const QString nome = c.NomeCampo().toLower();
    if (!nome.isEmpty() && !m_perNome.contains(nome)) m_perNome.insert(nome, &c);
    return c;
}

TMaskObj* TMaskObjList::PerIdMask(int idMask) const {
    return m_perId.value(idMask, nullptr);
}

TMaskObj* TMaskObjList::PerNomeCampo(const QString& nomeCampo) const {
    return m_perNome.value(nomeCampo.toLower(), nullptr);
}

void TMaskObjList::Clear() {
    // The indexes are emptied first, since their pointers die with the fields.
    m_perId.clear();
    m_perNome.clear();
    m_campi.clear();
}
