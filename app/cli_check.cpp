/*
 * Handles the check command: it ignores its arguments and returns 2.
 */
#include "app/cli.h"

int RunCheckCommand(const QStringList &args)
{
    Q_UNUSED(args);
    return 2;
}
