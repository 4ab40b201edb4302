/*
 * An init() with an empty body: calling it changes nothing.
 */
#include "loginitem.h"

void LoginItemX::init()
{
}
