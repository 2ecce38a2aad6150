# Loads a record file (the input of jovmkdb) into an SQLite database that
# answers the same lookups as the four callbook databases: the callsign as the
# primary key, and one index per other lookup key (last and first name; state
# and city; ZIP code). Key columns ignore letter case, as the callbook's
# searches do. A ZIP code is looked up by its first five characters, as the
# callbook does: they are a column of their own (zip5). Cross-reference lines go
# into a table of their own.
#
#   tclsh load_sqlite.tcl RECORDS DBFILE
#
# The database is written beside DBFILE and renamed into place when complete.
package require sqlite3

lassign $argv records dbFile
if {$records eq "" || $dbFile eq ""} {
    puts stderr "usage: tclsh load_sqlite.tcl RECORDS DBFILE"
    exit 2
}

set partial $dbFile.partial
file delete -force $partial
sqlite3 db $partial
db eval {
    PRAGMA journal_mode = OFF;
    PRAGMA synchronous = OFF;
    CREATE TABLE licensee (
        call TEXT PRIMARY KEY COLLATE NOCASE,
        lname TEXT COLLATE NOCASE,
        field2 TEXT,
        fname TEXT COLLATE NOCASE,
        field4 TEXT,
        dob TEXT,
        efdate TEXT,
        expdate TEXT,
        street TEXT,
        city TEXT COLLATE NOCASE,
        state TEXT COLLATE NOCASE,
        zip TEXT,
        zip5 TEXT,
        opclass TEXT,
        priorcall TEXT,
        priorclass TEXT
    );
    CREATE TABLE xref (call TEXT PRIMARY KEY COLLATE NOCASE, refers TEXT);
}

set in [open $records r]
fconfigure $in -translation lf
set count 0
db transaction {
    while {[gets $in line] >= 0} {
        if {[string length $line] <= 14} {
            set comma [string first , $line]
            set call [string trimright [string range $line 0 [expr {$comma - 1}]]]
            set refers [string range $line [expr {$comma + 1}] end]
            db eval {INSERT OR IGNORE INTO xref VALUES ($call, $refers)}
            continue
        }
        set f [split $line ,]
        # Field 14 keeps whatever follows its comma, later commas included.
        set f [lreplace $f 14 end [join [lrange $f 14 end] ,]]
        lassign $f call lname f2 fname f4 dob efdate expdate street city state zip \
            opclass priorcall priorclass
        set call [string trimright $call]
        db eval {
            INSERT OR IGNORE INTO licensee VALUES ($call, $lname, $f2, $fname, $f4,
                $dob, $efdate, $expdate, $street, $city, $state, $zip,
                substr($zip, 1, 5), $opclass, $priorcall, $priorclass)
        }
        incr count
    }
}
close $in
db eval {
    CREATE INDEX licensee_name ON licensee (lname, fname);
    CREATE INDEX licensee_place ON licensee (state, city);
    CREATE INDEX licensee_zip ON licensee (zip5);
    ANALYZE;
}
set stored [db onecolumn {SELECT count(*) FROM licensee}]
db close
if {$stored != $count} {
    puts stderr "load_sqlite: $records: [expr {$count - $stored}] records share a callsign with an earlier one"
}
file rename -force $partial $dbFile
