// Linux platform services.
