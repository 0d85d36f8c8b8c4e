#pragma once
// Files and folders that only their owner may read: the settings (which may
// hold the database password), the data database and the logs. They get
// their final permissions when they are made, never after, since another
// local user can open a file in the moment between its creation and a later
// chmod and keep reading it.

#include <QString>

// While alive, files and folders the process creates get no permission for
// group and others. The mask is the process's own: holders take turns.
class TMascheraPrivata {
public:
    TMascheraPrivata();
    ~TMascheraPrivata();
    TMascheraPrivata(const TMascheraPrivata&) = delete;
    TMascheraPrivata& operator=(const TMascheraPrivata&) = delete;

private:
    unsigned m_precedente = 0;
};

// Creates the folder and each missing parent with permissions for its owner
// only (0700); folders already there are left as they are. True when the
// folder exists afterwards.
bool CreaCartellaPrivata(const QString& cartella);

// Creates the file empty, readable and writable by its owner only (0600),
// when it does not exist; an existing file is left untouched. True when a
// file stands at the name afterwards.
bool CreaFilePrivato(const QString& nomeFile);

// Takes every permission of group and others away from a folder or a plain
// file that belongs to this user (a 0755 folder becomes 0700, a 0644 file 0600). A symbolic link, something
// another user owns and a missing name are left alone.
void StringiPermessi(const QString& nome);

// StringiPermessi on the folder and on every plain file directly in it.
void StringiCartellaPrivata(const QString& cartella);
