forms_test(calculator_test SOURCES calculator_test.cpp LIBS calculator_form)
