#pragma once

#include <QString>
#include <QStringList>

class DesktopApiService;

// What the shell hands a section that needs no session (the public lists, the questions): the API
// base (untrimmed), the shell's service (not owned) and the paths of the section's endpoint, tried
// in order (none for a section with one fixed path).
struct PublicScreenInputs
{
    QString apiBase;
    DesktopApiService *api = nullptr;
    QStringList paths;

    // Whether these inputs, handed in after `earlier`, start the section over: another trimmed base
    // or another path list.
    bool startsOverFrom(const PublicScreenInputs &earlier) const
    {
        return apiBase.trimmed() != earlier.apiBase.trimmed() || paths != earlier.paths;
    }
};
