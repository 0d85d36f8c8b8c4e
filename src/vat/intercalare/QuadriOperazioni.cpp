#include "vat/intercalare/Intercalare.h"

void CalcoloQuadroVA() {
}
void CalcoloQuadroVE() {
}
void CalcoloQuadroVJ() {
}
void CalcoloQuadroVF() {
}
void CalcoloQuadroVC() {
}
void RichiamaCalcoloquadroB() {
}
void CalcoloSezioneRegime2111() {
}
void CalcoloIvaAmmessa() {
}
