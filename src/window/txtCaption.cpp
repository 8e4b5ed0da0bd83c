/*
 * Builds a right-aligned caption label that keeps the index it was created with.
 */
#include "txtCaption.h"

txtCaption::txtCaption(int index, QWidget* parent) : QLabel(parent), index_(index) {}
