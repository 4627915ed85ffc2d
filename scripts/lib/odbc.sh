# shellcheck shell=bash
# ODBC drivers as the system's odbcinst.ini registers them: sourced by scripts/test and scripts/bench,
# which give each run an odbcinst.ini of its own with the same libraries.

# odbc_driver NAME: the library (the Driver line) of the driver registered as NAME.
odbc_driver() {
    local name=$1 library
    library=$(env -u ODBCSYSINI -u ODBCINSTINI odbcinst -q -d -n "$name" 2>/dev/null |
        sed -n 's/^Driver[[:space:]]*=[[:space:]]*//p' | head -n 1)
    if [[ -z $library ]]; then
        echo "the system's odbcinst.ini has no ODBC driver \"$name\" (odbcinst -q -d lists them)" >&2
        return 1
    fi
    echo "$library"
}

# odbc_driver_file NAME: the library of the driver registered as NAME, as a path: the driver manager
# finds a bare file name in its own folder, where the package that installed it put it.
odbc_driver_file() {
    local library
    library=$(odbc_driver "$1") || return 1
    if [[ $library != /* ]]; then
        library=$(dpkg-query -S "*/$library" 2>/dev/null | sed -n 's/^[^:]*:[^/]*//p' | head -n 1)
    fi
    if [[ ! -f $library ]]; then
        echo "the library of the ODBC driver \"$1\" is not installed" >&2
        return 1
    fi
    echo "$library"
}
