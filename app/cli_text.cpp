/*
 * Handles the text command: it ignores its arguments and returns 2.
 */
#include "app/cli.h"

int RunTextCommand(const QStringList &args)
{
    Q_UNUSED(args);
    return 2;
}
