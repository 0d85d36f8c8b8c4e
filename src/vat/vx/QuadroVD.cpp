/*
 * Adds up two columns of amounts on the mask, derives the balance and decides which fields can be
 * typed in. The figures live in the mask only: CalcoloVD reads them and writes its results back
 * there, while EventiCampiVD works as each field is entered.
 */
#include "vat/vx/QuadroVD.h"

#include "masks/LibMaskInterfaccia.h"

namespace {

double F(int id) {
    return GetMaskObjAsFloat(id, 0);
}

// The sum of the even ids from da to a.
double SommaPari(int da, int a) {
    double s = 0;
    for (int id = da; id <= a; id += 2)
        s += F(id);
    return s;
}

} // namespace

int32_t HandleEventVD(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
        return EventiCampiVD(wParam, lParam, int(msg - MSG_ON_ENTER));
    case MSG_CALCOLO:
        CalcoloVD();
        return 0;
    default:
        return 0;
    }
}

int32_t EventiCampiVD(int32_t idMask, int32_t lParam, int modo) {
    Q_UNUSED(lParam);
    if (modo != 0) return 0;
    if (idMask == 100) return 1;
    if (idMask >= 102 && idMask <= 180 && idMask % 2 == 0) {
        // An amount without its text cannot be typed.
        if (GetMaskObjAsString(idMask - 1, 0).trimmed().isEmpty()) {
            SetMaskObjAsFloat(idMask, 0, 0);
            return 1;
        }
        return 0;
    }
    // Amounts 184 and 185 share the total in 183: with 183 at 1000 and 185 at 300, 184 accepts 0
    // to 700.
    if (idMask == 184) SetMaskObjFloatRange(184, 0, F(183) - F(185), 0);
    if (idMask == 185) SetMaskObjFloatRange(185, 0, F(183) - F(184), 0);
    return 0;
}

// The order matters, because 183 reads back 181 and 186 reads back 183.
void CalcoloVD() {
    SetMaskObjAsFloat(100, SommaPari(102, 140), 0);
    SetMaskObjAsFloat(181, SommaPari(142, 180), 0);
    SetMaskObjAsFloat(183, F(181) + F(182), 0);
    SetMaskObjAsFloat(186, F(183) - F(184) - F(185), 0);
}
