forms_e2e_test(labelfit labelfit.sh $<TARGET_FILE:label_wrap>)
