#include "files/documentfiles.h"

frmNotePad *LoadDocument(frmMDI &, const QString &)
{
    return nullptr;
}

bool WriteDocument(frmNotePad &, const QString &)
{
    return false;
}
