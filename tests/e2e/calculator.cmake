forms_e2e_test(calculator calculator.sh $<TARGET_FILE:calculator>)
