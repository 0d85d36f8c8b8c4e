#pragma once
// Small helpers that the mask window's source files share. It includes none
// of them, so that they all read it from below.

#include "masks/LibMaskObj.h"

#include <QWidget>

namespace AiutiMaskForm {

// The control that shows a field; null for a field without one.
inline QWidget* ControlloDi(const TMaskObj& campo) {
    return dynamic_cast<QWidget*>(campo.Vista());
}

} // namespace AiutiMaskForm
