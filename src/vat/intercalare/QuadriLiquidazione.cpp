#include "vat/intercalare/Intercalare.h"

void CalcoloQuadroVH() {
}
void CalcoloQuadroVK() {
}
void CalcoloQuadroVP() {
}
void CalcoloQuadroVQ() {
}
void CalcoloQuadroVT() {
}
void CalcoloQuadroVL() {
}
