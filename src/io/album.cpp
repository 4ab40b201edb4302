/*
 * Joins owner and name unescaped; an empty owner leaves "-name".
 */
#include "io/album.h"

QString Album::getConstructedName() const
{
    return ownerUsername + "-" + name;
}
