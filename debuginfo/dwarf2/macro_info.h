// The macro-information records of the IR file (text records after the global part, up to the
// end of the file), kept in one table in reading order and written unchanged as .debug_macinfo.
// One small class per record kind behind one interface of virtual operations.
#pragma once
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

class macro_entry {
public:
    virtual ~macro_entry() = default;
    virtual void print() = 0;
    virtual std::string get_name() = 0;
    virtual uint32_t get_line() = 0;
    virtual uint32_t get_file_number() = 0;
    virtual void set_line(uint32_t line) = 0;
    virtual const char *type_name() = 0;
    virtual void write_record(FILE *stream) = 0;
    virtual void emit_dwarf(FILE *stream) = 0;
};

// The eight operations every record class gives its own body.
#define MACRO_ENTRY_OPERATIONS                        \
    void print() override;                            \
    std::string get_name() override;                  \
    uint32_t get_line() override;                     \
    uint32_t get_file_number() override;              \
    void set_line(uint32_t line) override;            \
    const char *type_name() override;                 \
    void write_record(FILE *stream) override;         \
    void emit_dwarf(FILE *stream) override;

class define_entry : public macro_entry {
public:
    define_entry(uint32_t line, std::string name, std::string value, std::string params);
    MACRO_ENTRY_OPERATIONS
    const std::string &value() const { return value_; }
    const std::string &params() const { return params_; }

private:
    uint32_t line_;
    std::string name_, params_, value_;
};

class undef_entry : public macro_entry {
public:
    undef_entry(uint32_t line, std::string name);
    MACRO_ENTRY_OPERATIONS

private:
    uint32_t line_;
    std::string name_;
};

class Start_file_entry : public macro_entry {
public:
    // Stores line - 1 when line is above 1.
    Start_file_entry(uint32_t line, uint32_t file_number, std::string name);
    MACRO_ENTRY_OPERATIONS

private:
    uint32_t line_, file_number_;
    std::string name_;
};

class End_file_entry : public macro_entry {
public:
    MACRO_ENTRY_OPERATIONS
};

class Macro_info_table {
public:
    // Reads records to the end of the stream, one entry per record.
    void read_from_file(FILE *stream);
    // Every entry's emit_dwarf in order, then the terminating byte 0.
    void emit_dwarf(FILE *stream);
    void write_record(FILE *stream);
    void print();
    void add_define(uint32_t line, const std::string &name, const std::string &value, const std::string &params);
    void add_undef(uint32_t line, const std::string &name);
    void add_start_file(uint32_t line, uint32_t file_number, const std::string &name);
    void add_end_file();
    const std::list<std::unique_ptr<macro_entry>> &entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::list<std::unique_ptr<macro_entry>> entries_;
};

// The run's one table.
extern Macro_info_table Macro_Table;

// Reads the macro records from stream to its end into Macro_Table.
void read_macro_info_table(FILE *stream);
