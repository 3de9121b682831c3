/*
 * Defines the virtual destructor, so decoders can be deleted through the base.
 */
#include "KtInputStream.h"

KtInputStream::~KtInputStream() = default;
